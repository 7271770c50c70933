#pragma once

#include "common/basic.h"
