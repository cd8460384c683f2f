// Where a piece of loading runs: on the thread that called, or on the decode worker.
#pragma once

enum class RunsOn { kCallingThread, kWorker };
