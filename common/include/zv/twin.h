#pragma once
// Pins a record to its twin: the same record held a second time where one
// definition cannot serve both (a mirror the host is handed, a library's own
// copy). Each pin fails the build when an edit reaches one side only.
#include <cstddef>

#define ZV_TWIN_SIZE(a, b) static_assert(sizeof(a) == sizeof(b), #a " ~ " #b)
#define ZV_TWIN_AT(a, b, field) static_assert(offsetof(a, field) == offsetof(b, field), #a "." #field)
// A field the twins name differently.
#define ZV_TWIN_AS(a, fa, b, fb) static_assert(offsetof(a, fa) == offsetof(b, fb), #a "." #fa " ~ " #b "." #fb)
