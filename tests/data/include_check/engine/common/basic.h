// A ground header that wrongly reaches up.
#pragma once

#include "pipeline/stage.h"
