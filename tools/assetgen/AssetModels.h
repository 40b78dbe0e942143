#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TSampleModel
{
    std::string m_Name;  // the file name in the media folder
    std::vector<uint8_t> m_Bytes;
};

// The sample model files, built procedurally: the same bytes on every run.
std::vector<TSampleModel> BuildSampleModels();
// Triangles of the unit figure (SampleUnit.k3o).
size_t FigureTriangleCount();
