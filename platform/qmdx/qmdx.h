/* QMDX: the audio mixing library of the stand-alone game. A session mixes up to 16 channels of
 * sound (8 unless the configuration asks otherwise) into the system's wave output; sounds are RIFF
 * PCM wave files loaded whole into memory; a sound may loop a number of times or endlessly, and
 * when a sound that was played with a notify window plays to its end, MM_WOM_DONE (0x3BD) is
 * posted to that window with the channel in wParam and the wave handle in lParam. When no wave
 * output device opens, the session mixes into a silent sink driven by the clock, so sounds still
 * end on time and the notices still arrive.
 *
 * Every entry uses the QMDX_CALL convention (stdcall on 32-bit Windows) and is exported by its
 * plain, undecorated name. Results are 0 or more for success and a negative QMDX_ERROR_* value for
 * failure, unless said otherwise.
 *
 * Entries may be called from any thread. A call on a session that another thread closes meanwhile
 * either runs on the whole session or finds it gone (QMDX_ERROR_SESSION, or null from
 * QMDX_OpenWave); QMDX_CloseSession waits for the calls in flight, and every call made after it has
 * returned finds the session gone.
 *
 * For tests, the environment variable QMDX_TRACE names a file that every call appends one line to
 * (the entry, its arguments and its result), as do the end-of-sound notices.
 */
#ifndef QMDX_H
#define QMDX_H

#include <stdint.h>

#if defined(_WIN32)
#define QMDX_CALL __stdcall
#if defined(QMDX_BUILDING)
#define QMDX_API __declspec(dllexport)
#else
#define QMDX_API __declspec(dllimport)
#endif
#else
#define QMDX_CALL
#define QMDX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QmdxSessionTag* QMDX_SESSION; /* null: no session */
typedef struct QmdxWaveTag* QMDX_WAVE;       /* null: no wave */

/* The configuration block of QMDX_InitEx: u32 size (64) at byte 0, u32 channel count at byte 20
 * (1 to 16; 0 means 8); every other byte is reserved and zero. */
#define QMDX_CONFIG_SIZE 64
#define QMDX_CONFIG_CHANNELS_AT 20
/* The parameter block of QMDX_PlayEx: u32 size (40) at byte 0, u32 notify window handle at byte
 * 8 (0: none); every other byte is reserved and zero. */
#define QMDX_PLAY_SIZE 40
#define QMDX_PLAY_NOTIFY_AT 8

#define QMDX_MAX_CHANNELS 16
#define QMDX_DEFAULT_CHANNELS 8
/* Volumes run from 0 (silent) to QMDX_VOLUME_MAX (full); larger values count as full, negative
 * ones as silent. A channel starts at full volume, the session's master volume too. */
#define QMDX_VOLUME_MAX 32767
/* QMDX_SetVolume flags: the session's master volume, or the channel's (either side of it: the
 * output is mono). */
#define QMDX_VOLUME_MASTER 0x01
#define QMDX_VOLUME_LEFT 0x10
#define QMDX_VOLUME_RIGHT 0x20
/* QMDX_ConfigureChannel: the format word the game asks for (16-bit samples, every rate). */
#define QMDX_CHANNEL_FORMAT 0x01FF0000u
/* QMDX_OpenWave flags: the name is a file path. */
#define QMDX_WAVE_FILE 1
/* QMDX_PlayEx flags: start at once. */
#define QMDX_PLAY_NOW 1
/* QMDX_PlayEx loops: the number of repeats after the first play; QMDX_LOOP_ENDLESS repeats until
 * the channel is flushed. */
#define QMDX_LOOP_ENDLESS (-1)

#define QMDX_ERROR_SESSION (-1)  /* not a live session handle */
#define QMDX_ERROR_CHANNEL (-2)  /* no such channel, or the channel is closed */
#define QMDX_ERROR_WAVE (-3)     /* not a wave of this session */
#define QMDX_ERROR_NO_FREE (-4)  /* every open channel is busy */
#define QMDX_ERROR_ARGUMENT (-5) /* a block of the wrong size, an unknown flag */

/* A session on the given configuration block; null when the block is not one or no mixer can
 * start. The session's output starts with QMDX_Activate. */
QMDX_API QMDX_SESSION QMDX_CALL QMDX_InitEx(const void* config);
/* on 1: the output runs; on 0: it stops where it is (nothing is lost). */
QMDX_API int32_t QMDX_CALL QMDX_Activate(QMDX_SESSION session, int32_t on);
/* Opens the channel, or with all non-zero every channel of the session. */
QMDX_API int32_t QMDX_CALL QMDX_OpenChannel(QMDX_SESSION session, int32_t channel, int32_t all);
/* Takes the channel's format word (QMDX_CHANNEL_FORMAT) and two reserved values. */
QMDX_API int32_t QMDX_CALL QMDX_ConfigureChannel(QMDX_SESSION session, int32_t channel, uint32_t format,
                                                 int32_t reserved1, int32_t reserved2);
/* The master volume (flags QMDX_VOLUME_MASTER, channel ignored) or the channel's volume (flags
 * QMDX_VOLUME_LEFT and/or QMDX_VOLUME_RIGHT), clamped to 0 ... QMDX_VOLUME_MAX. */
QMDX_API int32_t QMDX_CALL QMDX_SetVolume(QMDX_SESSION session, int32_t channel, uint32_t flags, int32_t volume);
/* Loads a RIFF PCM wave file (8 or 16 bits, mono or stereo, any common rate) that starts at byte
 * offset of the file; flags QMDX_WAVE_FILE. Null when the file cannot be read or is no such wave. */
QMDX_API QMDX_WAVE QMDX_CALL QMDX_OpenWave(QMDX_SESSION session, const char* path, int32_t offset, int32_t flags);
/* The lowest open channel from first on that plays nothing and holds nothing paused, or
 * QMDX_ERROR_NO_FREE. */
QMDX_API int32_t QMDX_CALL QMDX_FindChannel(QMDX_SESSION session, int32_t first, int32_t reserved);
/* Starts the wave on the channel (ending what it played), with a loop count and the parameter
 * block (may be null: no notify window). Returns the channel. */
QMDX_API int32_t QMDX_CALL QMDX_PlayEx(QMDX_SESSION session, int32_t channel, int32_t flags, QMDX_WAVE wave,
                                       int32_t loops, const void* params);
/* 1 when the channel plays nothing (a paused sound is not done), 0 while it plays; a negative error
 * counts as done too. */
QMDX_API int32_t QMDX_CALL QMDX_IsChannelDone(QMDX_SESSION session, int32_t channel);
/* Holds the channel's sound where it is (all non-zero: every channel). */
QMDX_API int32_t QMDX_CALL QMDX_PauseChannel(QMDX_SESSION session, int32_t channel, int32_t all);
/* Goes on with what the pause held (all non-zero: every channel). */
QMDX_API int32_t QMDX_CALL QMDX_RestartChannel(QMDX_SESSION session, int32_t channel, int32_t all);
/* Ends and discards the channel's sound, without a notice (all non-zero: every channel). */
QMDX_API int32_t QMDX_CALL QMDX_FlushChannel(QMDX_SESSION session, int32_t channel, int32_t all);
/* Ends what the channel plays, without a notice; the channel stays open (all non-zero: every
 * channel). */
QMDX_API int32_t QMDX_CALL QMDX_StopChannel(QMDX_SESSION session, int32_t channel, int32_t all);
/* Ends what the channel plays and closes it (all non-zero: every channel). */
QMDX_API int32_t QMDX_CALL QMDX_CloseChannel(QMDX_SESSION session, int32_t channel, int32_t all);
/* Frees a wave; channels that play it end first. */
QMDX_API int32_t QMDX_CALL QMDX_FreeWave(QMDX_SESSION session, QMDX_WAVE wave);
/* Ends the session: the output stops, every wave is freed, the handle is no longer valid. */
QMDX_API int32_t QMDX_CALL QMDX_CloseSession(QMDX_SESSION session);

#ifdef __cplusplus
}
#endif

#endif
