// Child process for the error-log tests: redirects its standard streams in its working
// directory, then writes through every channel a program uses.
#include <quendix/globals/error_log_redirect.h>

#include <cstdio>
#include <iostream>

int main()
{
    const bool redirected = quendix::redirectStandardStreamsToErrorLog();
    std::cout << "cout line" << std::endl;
    std::printf("printf %s\n", "line");
    std::cerr << "cerr line\n";
    std::fputs("stderr line\n", stderr);
    std::cout << "last "
              << "line" << '\n';
    return redirected ? 0 : 3;
}
