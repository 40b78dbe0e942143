/*
 * Marks symbols that stay visible outside the shared library.
 */
#pragma once

#define FACEPLATE_API __attribute__((visibility("default")))
