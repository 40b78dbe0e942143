#include "faceplate/graphics/terrain/C3DTerrainSquare.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"

namespace Graphics
{
void TReleaseTexture::operator()(C3DRuntimeTexture* texture) const { texture->Release(); }

std::unique_ptr<CRevPosHTGraphicSquare> C3DTerrainSquareHash::CreateSquare()
{
    return std::make_unique<C3DTerrainSquare>();
}
}  // namespace Graphics
