#include <gtest/gtest.h>

#include "runtime/crt.h"
