#include "settings/pending_settings.h"
