// QuendixUpdater: brings the Quendix installation in the working directory up to date.
#include <QuendixUpdater/app/startup.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main()
{
    try {
        return quendix::runUpdater();
    } catch (const std::exception& failure) {
        // Standard error is the error log once the start-up has got that far.
        std::fprintf(stderr, "QuendixUpdater stopped: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "QuendixUpdater stopped by an unknown failure\n");
    }
    return EXIT_FAILURE;
}
