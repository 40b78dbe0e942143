/*
 * Handles what a terrain square borrows or places: textures go back by release, placed elements
 * are unlinked and then deleted.
 */
#include "faceplate/graphics/terrain/C3DTerrainSquare.h"
#include "bedrock/elements/CMapLocatedElement.h"
#include "faceplate/graphics/textures/C3DRuntimeTexture.h"

namespace Graphics
{
void TReleaseTexture::operator()(C3DRuntimeTexture* texture) const { texture->Release(); }

void C3DTerrainSquare::ResetFor(const CMapLocation& where)
{
    // Only the pointers are dropped: the base reset destroys the elements, so a later
    // DestroyCreatedElements would delete them twice.
    m_CreatedElements.clear();
    CRevPosHTGraphicSquare::ResetFor(where);
}

void C3DTerrainSquare::DestroyCreatedElements()
{
    for (CMapLocatedElement* element : m_CreatedElements)
    {
        RemoveElement(*element);
        delete element;
    }
    m_CreatedElements.clear();
}

std::unique_ptr<CRevPosHTGraphicSquare> C3DTerrainSquareHash::CreateSquare()
{
    return std::make_unique<C3DTerrainSquare>();
}
}  // namespace Graphics
