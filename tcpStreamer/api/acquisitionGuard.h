#pragma once
// At most one acquisition runs on the streamer: a calibration scan (on a host
// thread) or a background run (on the worker). While one runs, nothing else may
// use the connection: starts and commands are refused with code 17.
namespace kovra {

class KovraStreamer;

// true while a calibration scan or a background run goes on.
bool acquisitionRunning();
bool calibrationInProgress();
// Marks a calibration scan; only under the command lock.
void setCalibrationInProgress(bool inProgress);
// Logs the refusal, stores 17 and returns it; beside a failed run that is
// still ending, returns 17 and keeps that run's stored code.
int refuseWhileRunning(KovraStreamer& streamer, const char* entryPoint);

}  // namespace kovra
