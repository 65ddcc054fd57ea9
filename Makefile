# The two set-up commands: `make run` and `make test`. Each installs what is
# missing (Debian packages) and builds before it runs.

# What the manual is built and checked with (make docs), and the package built
# and checked with (make deb); the tests of both run in make test.
DOCS_PACKAGES := python3-sphinx python3-myst-parser python3-numpydoc chromium
DEB_PACKAGES := dpkg-dev file lintian
PACKAGES := cmake make g++ pkg-config libmpfr-dev libgmp-dev libgtest-dev libgmock-dev \
            libbenchmark-dev libcli11-dev pybind11-dev python3-dev python3-numpy \
            python3-pytest python3-matplotlib python3-distributed python3-scipy clang-format-14 \
            libsndfile1-dev nlohmann-json3-dev clang-14 libfuzzer-14-dev python3-jsonschema \
            iverilog yosys verilator chromium $(DOCS_PACKAGES) $(DEB_PACKAGES)
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test deps build build-sanitize bench clean format format-check build-fuzz fuzz fuzz-ci \
        docs deb

run: build
	./examples/run-vowel.sh build out
	@echo
	@echo "the command:        build/bin/tarvolin --help"
	@echo "the Python package: PYTHONPATH=build/python /usr/bin/python3 -c 'import tarvolin'"

test: build build-sanitize
	ctest --preset release -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# libFuzzer harnesses (fuzz/): `make fuzz` runs each for FUZZ_SECONDS (three
# minutes), `make fuzz-ci` for half a minute; both fail on any finding.
FUZZ_SECONDS ?= 180

build-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz: build-fuzz
	./fuzz/run-fuzzers $(FUZZ_SECONDS)

fuzz-ci: build-fuzz
	./fuzz/run-fuzzers 30

# Every C++ file against .clang-format: format-check names the files that differ,
# format rewrites them.
format-check: deps
	./.ci/check-format

format: deps
	git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format-14 -i --style=file

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	    echo "installing:$$missing"; \
	    $(SUDO) apt-get update -q && \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

build-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)

# The HTML manual in build/docs/html (Sphinx, warnings as errors).
docs: build
	cmake --build --preset release --target docs

# The Debian package, build/packages/tarvolin_<version>_<arch>.deb, with the
# manual in it; lintian's verdict on it after.
deb: docs
	cd build && cpack -G DEB
	lintian --fail-on error build/packages/tarvolin_*.deb

bench: build
	./build/bin/tarvolin-bench
	./build/bin/tarvolin-channel-bench
	PYTHONPATH=build/python /usr/bin/python3 bench/sweep_bench.py

clean:
	rm -rf build build-debug build-sanitize build-fuzz out
