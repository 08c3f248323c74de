#pragma once
// Forced into every file of the program logic (the compiler's -include): the
// logic keeps no time of its own, touches no host file, prints nothing and
// ends only through the machine's DOS exit. Everything of that kind goes
// through the emulated machine in platform/, so these names are poisoned
// here: using one in the logic is a compile error.
//
// The standard headers that declare them are included first, so that their
// own declarations are not what trips the poison; a logic file may still
// include them for the rest of what they hold.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iomanip>
#include <iostream>
#include <locale>
#include <mutex>
#include <shared_mutex>
#include <thread>

// libc file I/O and console output.
#pragma GCC poison fopen freopen fclose fread fwrite fgets fputs fputc fgetc fseek ftell fflush tmpfile
#pragma GCC poison printf fprintf vprintf vfprintf puts putchar perror
#pragma GCC poison ifstream ofstream fstream cout cerr clog cin
// The process: its end, its environment, other programs.
#pragma GCC poison exit _Exit quick_exit atexit getenv secure_getenv setenv system
// The host clock and sleeping.
#pragma GCC poison time clock clock_gettime gettimeofday localtime gmtime
#pragma GCC poison system_clock steady_clock high_resolution_clock sleep_for sleep_until
#pragma GCC poison sleep usleep nanosleep
