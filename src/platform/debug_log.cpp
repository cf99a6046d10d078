#include "platform/debug_log.h"

// Debug messages are off until turned on; warnings and above are shown as usual.
Q_LOGGING_CATEGORY(lcMirabo, "mirabo", QtInfoMsg)
