"""The package as others see it: its names, its version, its stub and its help."""

import ast
import inspect
import os
import pathlib
import pydoc
import subprocess

import pytest

import tarvolin
import tarvolin._core


def test_all_names_exist_and_the_extension_is_private():
    for name in tarvolin.__all__:
        assert hasattr(tarvolin, name), name
    assert not any(name.startswith("_") and name != "__version__" for name in tarvolin.__all__)
    assert tarvolin.Quantizer.__module__ == "tarvolin"
    assert tarvolin._core.__name__ == "tarvolin._core"


def test_the_version_is_the_commands():
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")
    finished = subprocess.run([path, "--version"], capture_output=True, text=True, check=True)
    assert finished.stdout.strip() == "tarvolin " + tarvolin.__version__


def _stub():
    path = pathlib.Path(tarvolin._core.__file__).with_name("_core.pyi")
    return ast.parse(path.read_text())


def _parameters(arguments):
    """(name, default source or None, keyword-only) for each parameter but self."""
    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + arguments.defaults
    result = [(a.arg, d and ast.unparse(d), False) for a, d in zip(positional, defaults)]
    result += [(a.arg, d and ast.unparse(d), True)
               for a, d in zip(arguments.kwonlyargs, arguments.kw_defaults)]
    return [p for p in result if p[0] != "self"]


def _runtime_parameters(function):
    """The parameters of a compiled function, read from the signature line of its docstring."""
    first = function.__doc__.splitlines()[0]
    # The types name classes ("tarvolin._core.Quantizer") that need not resolve here.
    tree = ast.parse("def " + first.split(" -> ")[0] + ": ...")
    return _parameters(tree.body[0].args)


def _stub_functions(body):
    return {node.name: node for node in body if isinstance(node, ast.FunctionDef)}


def test_the_stub_has_every_function_with_its_parameters_and_defaults():
    stub = _stub()
    functions = _stub_functions(stub.body)
    compiled = [name for name in dir(tarvolin._core)
                if callable(getattr(tarvolin._core, name)) and not name.startswith("_")
                and not isinstance(getattr(tarvolin._core, name), type)]
    assert sorted(functions) == sorted(compiled)
    for name in compiled:
        assert _parameters(functions[name].args) == _runtime_parameters(
            getattr(tarvolin._core, name)), name

    classes = {node.name: node for node in stub.body if isinstance(node, ast.ClassDef)}
    methods = _stub_functions(classes["Quantizer"].body)
    for name, node in methods.items():
        member = getattr(tarvolin.Quantizer, name)
        if isinstance(member, property):
            assert member.__doc__, name
        else:
            assert _parameters(node.args) == _runtime_parameters(member), name
    public = {name for name in dir(tarvolin.Quantizer) if not name.startswith("_")}
    assert public == set(methods)


@pytest.mark.parametrize("name", [n for n in tarvolin.__all__ if callable(getattr(tarvolin, n))])
def test_help_shows_real_types_and_numpydoc_sections(name):
    text = pydoc.render_doc(getattr(tarvolin, name), renderer=pydoc.plaintext)
    assert "handle" not in text
    if name not in ("PluginError",):
        assert "Parameters\n" in text or "Attributes\n" in text or name == "Quantizer", text


@pytest.mark.parametrize("name", [n for n in tarvolin.__all__
                                  if callable(getattr(tarvolin, n))
                                  and not isinstance(getattr(tarvolin, n), type)])
def test_every_public_function_has_a_typed_signature(name):
    signature = inspect.signature(getattr(tarvolin, name))
    assert signature.return_annotation is not inspect.Signature.empty, name
    for parameter in signature.parameters.values():
        if parameter.kind not in (parameter.VAR_POSITIONAL, parameter.VAR_KEYWORD):
            assert parameter.annotation is not inspect.Parameter.empty, (name, parameter.name)


def test_the_compiled_constructors_keep_their_defaults_and_work_by_keyword():
    signature = inspect.signature(tarvolin.fixed)
    assert list(signature.parameters)[:3] == ["word", "fraction", "rounding"]
    assert signature.parameters["rounding"].default == "nearest"
    assert signature.parameters["precision"].default is None
    assert inspect.signature(tarvolin.q15).parameters["rounding"].kind is (
        inspect.Parameter.KEYWORD_ONLY)
    assert tarvolin.fixed(word=16, fraction=15, rounding="floor").spec == (
        tarvolin.quantizer("fixed:16:15,rounding=floor").spec)
