/*
 * Including a quendix header must compile; the program itself returns at once.
 */
#include <quendix/db/main_db.h>

int main()
{
    return 0;
}
