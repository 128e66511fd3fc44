/*
 * Sets and reads the dumpable flag through prctl; reading 1 means dumpable.
 */
#include "core/platform/SecretMemory.h"

#include <sys/prctl.h>

namespace mirtavel {

bool keepSecretsOutOfDumps()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

bool processIsDumpable()
{
    return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1;
}

} // namespace mirtavel
