/*
 * Defines the sound interface's defaulted destructor outside its header.
 */
#include "faceplate/sound/CSoundManagerBase.h"

CSoundManagerBase::~CSoundManagerBase() = default;
