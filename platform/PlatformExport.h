#pragma once

// The platform library is linked statically into every deliverable. State that must be
// one per process (the injected clock) sits behind functions with default visibility, so
// the dynamic linker binds every library to the first definition loaded.
#define PLATFORM_PROCESS_WIDE __attribute__((visibility("default")))
