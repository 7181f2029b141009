#include <QString>

#include "classify/Run.h"
