// A shared library that loads fine but has no plgFunction.
extern "C" __attribute__((visibility("default"))) int notAnEntryPoint() {
    return 0;
}
