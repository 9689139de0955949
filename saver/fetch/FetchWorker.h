// The worker of one download, a thread of its own: it asks the server (following one redirect),
// takes the body into memory (list mode) or into a temporary file of the folder (file mode), unpacks
// a ".gz" download, and gives a complete scene its name when the name is free. What it wrote and
// did not name, it deletes, however the download ends. Every wait on the network is cut into short
// slices (FetchConnection), so that a Cancel ends it at once.
//
// The process's count of workers lets the program's end wait for those that still hold files
// (runningFetchWorkers and waitForFetchWorkers, declared with SceneFetch). A worker looking up a name
// holds none and is not waited for.
#pragma once

struct FetchJob;

// Starts the worker of a job, which holds the job until it ends; false when no thread could be made.
bool startFetchWorker(FetchJob& job);
// Waits (a bounded time) until the job's worker, once stopped, holds nothing: it has ended, or it is
// looking up a name and will leave without a trace.
void waitUntilSettled(FetchJob& job);
