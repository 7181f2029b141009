#include "input/GzipDecoder.h"
