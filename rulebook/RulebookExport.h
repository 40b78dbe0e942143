/*
 * Gives marked symbols default visibility, so a shared library exports them.
 */
#pragma once

#define RULEBOOK_API __attribute__((visibility("default")))
