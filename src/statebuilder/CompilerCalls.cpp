// The deferred compiler calls: a shader made from the same bytecode takes the compilation's names,
// sources, defines and messages.
#include "shadertools/ShaderTools.h"
#include "statebuilder/Handlers.h"

#include "d3dcompiler/d3dcompiler_functions_args_manual.pb.h"

namespace vastel
{

// Copies a D3DCompile2 call's names, messages, source and defines onto the shader with exactly the
// same bytecode, and does nothing if there is none. The shaders must already be registered by
// bytecode, which is why these calls are deferred. The description text comes last because it is
// built from the fields set before it.
void Handlers::CompilerCall(Builder& builder, const Record& record)
{
    const auto& message = Message<::serializer::proto::D3DCompiler::D3DCompile2>(record);
    const auto found = builder.m_shadersByBytecode.find(message.compiled_code());
    if (found == builder.m_shadersByBytecode.end() || !found->second)
        return;
    D3DShader& shader = *found->second;
    shader.ErrorMessages() = message.compiled_errors();
    shader.EntryPoint() = message._pentrypoint();
    shader.Target() = message._ptarget();
    // Zero leaves any flags the shader already has.
    if (message._flags1() != 0)
        shader.Flags1() = message._flags1();

    // Source text the shader already has is kept.
    auto& sources = shader.Code()[ShaderCodeLanguage::Source];
    if (sources.empty() || sources.front().Text.empty())
    {
        if (message.has_compiled_code_with_pdb())
        {
            const std::string& withPdb = message.compiled_code_with_pdb();
            sources =
                shadertools::ShaderTools::Instance().ReadDebugInfo(withPdb.data(), withPdb.size()).sources;
        }
        else
        {
            Shader::SourceFile file;
            file.Text = message._psrcdata();
            sources.assign(1, std::move(file));
        }
    }

    for (const auto& define : message._pdefines())
    {
        // An empty name ends the list, as in a D3D_SHADER_MACRO array.
        if (define._name().empty())
            break;
        shader.Defines().push_back({define._name(), define._definition()});
    }
    shader.Code()[ShaderCodeLanguage::DescriptionText] = shadertools::FormatShaderInfoText(
        shader.EntryPoint(), shader.Target(), shader.Flags1(), shader.Defines());
}

} // namespace vastel
