// The Device methods: the one ordered table that puts them on the prototypes
// of both APIs, and the two kinds of method body it names.
//
// The table is in the order of the published method table. Each row says
// whether the method talks to the pad: a PAD method runs on the JavaScript
// thread in the synchronous API and on the pad's worker, returning a
// Promise, in the promise API; a LOCAL method never talks to the pad and is
// the same synchronous function in both. Every row needs its body, defined
// once in the file of its group as `const PadMethod methods::name{...}` or
// `const LocalMethod methods::name{...}`: a row without one fails the link,
// and a body of the other kind fails the compile. The tests check the
// package's declarations against the prototypes these rows make.
#pragma once

#include <nan.h>

#include "pad_call.h"

// PAD(name) or LOCAL(name), row by row.
#define TOVARINE_DEVICE_METHODS(PAD, LOCAL) \
    PAD(open)                               \
    PAD(close)                              \
    PAD(getUuid)                            \
    PAD(getUuidString)                      \
    LOCAL(isOpen)                           \
    LOCAL(isButtonDown)                     \
    LOCAL(addInputListener)                 \
    LOCAL(removeInputListener)              \
    PAD(getCapabilities)                    \
    PAD(getDisplayInfo)                     \
    PAD(getDisplaySettings)                 \
    PAD(getCoordinateRange)                 \
    PAD(getVersionInfo)                     \
    PAD(getRegions)                         \
    PAD(getErrorCorrectionTable)            \
    PAD(getSerialNumber)                    \
    PAD(getPowerState)                      \
    PAD(getOperatingModes)                  \
    PAD(getGeneralParameters)               \
    PAD(getFrequencyAmplitude)              \
    PAD(getAsicRegister)                    \
    PAD(getPenParameters)                   \
    PAD(getOutputConfiguration)             \
    PAD(getPeripheralConfiguration)         \
    PAD(getCalibrationData)                 \
    PAD(getDeviceStatus)                    \
    PAD(getTouchParameters)                 \
    PAD(getCalibrationState)                \
    PAD(getContactCountMaximum)             \
    PAD(getConfiguration)                   \
    PAD(getDefaultRegions)                  \
    LOCAL(getDriverName)                    \
    PAD(setOutputConfiguration)             \
    PAD(setPeripheralConfiguration)         \
    PAD(setCalibrationData)                 \
    PAD(setRunMode)                         \
    PAD(setSerialNumber)                    \
    PAD(clearScreen)                        \
    PAD(deleteRegion)                       \
    PAD(setDisplaySettings)                 \
    PAD(setDeviceConfiguration)             \
    PAD(setFrequencyAmplitude)              \
    PAD(setPowerState)                      \
    PAD(setFirmwarePage)                    \
    PAD(setFirmwareComplete)                \
    PAD(setErrorCorrectionTable)            \
    PAD(setStartupMode)                     \
    PAD(setGeneralParameters)               \
    PAD(asicReset)                          \
    PAD(setAsicRegister)                    \
    PAD(setPenParameters)                   \
    PAD(setTouchParameters)                 \
    PAD(setPrimaryRegion)                   \
    PAD(writeDisplayChunk)                  \
    PAD(setRegion)                          \
    PAD(updateRegion)                       \
    PAD(saveRegions)                        \
    PAD(calibrate)                          \
    PAD(drawText)                           \
    LOCAL(getTextWidth)                     \
    LOCAL(getTextHeight)                    \
    PAD(clearLastError)                     \
    PAD(getResourceIndex)                   \
    PAD(setResourceIndex)                   \
    PAD(getResourceInfo)                    \
    PAD(getResourceAvailability)            \
    PAD(getResource)                        \
    PAD(setResource)                        \
    PAD(deleteResource)                     \
    PAD(getRegionIndex)                     \
    PAD(setRegionIndex)                     \
    PAD(getDeviceRegion)                    \
    PAD(getDeviceRegions)                   \
    PAD(setDeviceRegion)                    \
    PAD(deleteDeviceRegion)                 \
    PAD(getScreenIndex)                     \
    PAD(setScreenIndex)                     \
    PAD(getScreen)                          \
    PAD(setScreen)                          \
    PAD(deleteScreen)                       \
    PAD(modifyScreen)                       \
    PAD(getScreenRegionInfo)                \
    PAD(getActiveScreen)                    \
    PAD(setActiveScreen)                    \
    PAD(saveScreensRegions)                 \
    PAD(setTextFont)

namespace tovarine_js {

// A method that talks to the pad. `prepare` runs on the JavaScript thread
// with the receiver already known to wrap a record: it checks and converts
// the arguments into the call, or throws the method's message and returns
// null. The call itself holds no JavaScript values.
struct PadMethod {
    PadCallPtr (*prepare)(const Arguments& info, Device* self);
};

// A method that never talks to the pad: the same function in both APIs.
struct LocalMethod {
    Nan::FunctionCallback call;
};

// Hidden, so that a row without its body is an error of the link, which
// otherwise leaves an undefined symbol for the host to miss at load time.
namespace methods {
#define TOVARINE_DECLARE_PAD_METHOD(name) extern const PadMethod name __attribute__((visibility("hidden")));
#define TOVARINE_DECLARE_LOCAL_METHOD(name) extern const LocalMethod name __attribute__((visibility("hidden")));
TOVARINE_DEVICE_METHODS(TOVARINE_DECLARE_PAD_METHOD, TOVARINE_DECLARE_LOCAL_METHOD)
#undef TOVARINE_DECLARE_PAD_METHOD
#undef TOVARINE_DECLARE_LOCAL_METHOD
}  // namespace methods

}  // namespace tovarine_js
