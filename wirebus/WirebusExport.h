/*
 * Marks classes whose symbols stay visible outside the shared library.
 */
#pragma once

#define WIREBUS_API __attribute__((visibility("default")))
