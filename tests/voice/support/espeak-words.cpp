/* Test tool only (links libespeak-ng, GPL; never part of the program): speaks a UTF-8 text with
 * espeak-ng and writes the samples (16-bit mono at espeak-ng's own rate) and the time at which each word
 * starts, as espeak-ng reports them.
 *
 *   kavro-espeak-words VOICE WPM TEXT_FILE OUT_RAW OUT_WORDS
 *
 * OUT_WORDS gets a first line "rate <samples per second>", then one line per word:
 * "<start ms> <1-based character position in the text> <length in characters>". */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <espeak-ng/speak_lib.h>

static FILE* g_raw;
static FILE* g_words;
static long g_samples;
static int g_rate;

static int onSynth(short* wav, int count, espeak_EVENT* events)
{
    if (wav && count > 0) {
        fwrite(wav, sizeof(short), size_t(count), g_raw);
        g_samples += count;
    }
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_WORD)
            fprintf(g_words, "%d %d %d\n", e->audio_position, e->text_position, e->length);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: %s VOICE WPM TEXT_FILE OUT_RAW OUT_WORDS\n", argv[0]);
        return 2;
    }
    FILE* in = fopen(argv[3], "rb");
    if (!in)
        return 1;
    static char text[1 << 20];
    size_t size = fread(text, 1, sizeof(text) - 1, in);
    fclose(in);
    text[size] = 0;
    g_raw = fopen(argv[4], "wb");
    g_words = fopen(argv[5], "w");
    if (!g_raw || !g_words)
        return 1;
    g_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (g_rate <= 0)
        return 1;
    fprintf(g_words, "rate %d\n", g_rate);
    espeak_SetSynthCallback(onSynth);
    if (espeak_SetVoiceByName(argv[1]) != EE_OK) {
        fprintf(stderr, "unknown voice %s\n", argv[1]);
        return 1;
    }
    espeak_SetParameter(espeakRATE, atoi(argv[2]), 0);
    espeak_Synth(text, size + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    espeak_Terminate();
    fclose(g_raw);
    fclose(g_words);
    return 0;
}
