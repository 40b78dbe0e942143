/*
 * Marks a class for export, even under a build's hidden default visibility.
 */
#pragma once

#define BEDROCK_API __attribute__((visibility("default")))
