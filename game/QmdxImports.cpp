// The table of the QMDX.dll entries the program imports. Assigning each entry to its pointer checks
// at build time that the header's calling convention and types are what the table expects.
#include "game/QmdxSoundDevice.h"

const QmdxFunctions& linkedQmdx() {
    static const QmdxFunctions table = {
        QMDX_InitEx,        QMDX_Activate,     QMDX_OpenChannel,    QMDX_ConfigureChannel,
        QMDX_SetVolume,     QMDX_OpenWave,     QMDX_FindChannel,    QMDX_PlayEx,
        QMDX_IsChannelDone, QMDX_PauseChannel, QMDX_RestartChannel, QMDX_FlushChannel,
        QMDX_StopChannel,   QMDX_CloseChannel, QMDX_FreeWave,       QMDX_CloseSession,
    };
    return table;
}
