/*
 * Gives marked declarations default symbol visibility, so other libraries can link to them.
 */
#pragma once

#define GROUNDWORK_API __attribute__((visibility("default")))
