/*
 * Defines the process-wide tally into which running frames count their work.
 */
#include "engine/anim/FrameWork.h"

FrameWork frameTally;
