#pragma once
#include "faceplate/mmi/tests/TInfoDialogGlFixture.h"

// The pixel tests of the info dialog's pages, over several files; they share this fixture and
// so their suite's name.
class DDialogPagesGlTest : public TInfoDialogGlFixture
{
};
