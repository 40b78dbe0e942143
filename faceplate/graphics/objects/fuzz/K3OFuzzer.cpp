// libFuzzer entry: every input is a model file image for the K3O reader. Refusals log at
// lsSevere; only a crash or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include "faceplate/graphics/objects/K3OModel.h"
#include "faceplate/graphics/objects/K3OQuietLogger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CK3OQuietLogger logger;
    TK3OModel model;
    if (ReadK3OModel(data, size, "fuzz.k3o", {1.5f, 0.5f}, model))
    {
        // What the mesh kind will index with must hold together.
        const size_t vertices = size_t(model.m_VertexCount);
        for (uint16_t index : model.m_Indices)
            if (index >= vertices)
                __builtin_trap();
        if (model.m_TexCoords.size() != vertices)
            __builtin_trap();
        for (const TK3OAnimation& animation : model.m_Animations)
            if (animation.m_Vertices.size() != size_t(animation.m_Frames) * vertices && !animation.m_Vertices.empty())
                __builtin_trap();
    }
    return 0;
}
