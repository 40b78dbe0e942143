/*
 * Turns on parent notification at construction; the destructor adds nothing.
 */
#include "faceplate/mmi/DMsgWnd.h"

DMsgWnd::DMsgWnd()
{
    SetNotifyParent(true);
}

DMsgWnd::~DMsgWnd() = default;
