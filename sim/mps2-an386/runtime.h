// What the corpus runtime offers programs beyond the C library.
#pragma once

#include "semihost.h"

// Exit status of a program stopped by an exception it did not handle.
#define RUNTIME_UNEXPECTED_EXCEPTION 99
