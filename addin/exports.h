// The library's exports, for code linked with the add-in rather than loading it.
#pragma once

#include "platform/com/com.h"
#include "platform/office/module.h"

QV_EXPORT HRESULT DllCanUnloadNow();
QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
QV_EXPORT HRESULT DllRegisterServer();
QV_EXPORT HRESULT DllUnregisterServer();
