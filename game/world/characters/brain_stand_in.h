#pragma once
// The brain interface lives with the AI; characters reach it through this header.
#include "game/world/ai/ai_brain.h"
