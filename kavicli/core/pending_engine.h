#pragma once
// What the core and the adapter-port list use of the engine's device list: the
// list itself and a port's position on its adapter, with the adapter serial
// number and the family tests of the adapter-port list. Both are built; this
// header only gathers their declarations for the units that include it.
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
