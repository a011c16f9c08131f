// A loadable module that exports none of the entry points the shader tools look up.
extern "C" __attribute__((visibility("default"))) int ShaderToolsTestMarker()
{
    return 1;
}
