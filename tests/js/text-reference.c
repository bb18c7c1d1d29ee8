/*
 * What the graphics library itself measures and draws for a text in the
 * pads' built-in font: the reference that the Node tests hold the addon's
 * text output against, reached without the addon or its text conversion.
 *
 * Reads one text per line on standard input, as hexadecimal code points
 * separated by spaces (an empty line is the empty text), and answers one line
 * per text: "WIDTH HEIGHT PIXELS", PIXELS being WIDTH x HEIGHT characters row
 * by row, '1' for a dark pixel and '0' for a light one ("-" when there are
 * none).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tovarine/fonts.h"
#include "tovarine/graphics.h"

#define BLACK 0x000000FFu
/* At most this sum of red, green and blue is dark, as on a one-bit display. */
#define DARK_THRESHOLD 383u

static UChar32* parse_code_points(char* line) {
    size_t count = 0, capacity = 16;
    UChar32* points = malloc(capacity * sizeof *points);
    for (char* word = strtok(line, " \t\r\n"); points && word; word = strtok(NULL, " \t\r\n")) {
        if (count + 1 == capacity) {
            capacity *= 2;
            UChar32* grown = realloc(points, capacity * sizeof *points);
            if (!grown) free(points);
            points = grown;
            if (!points) break;
        }
        points[count++] = (UChar32)strtol(word, NULL, 16);
    }
    if (points) points[count] = 0;
    return points;
}

static int answer(const UChar32* text) {
    const unsigned width = enhanced_get_string_width(&tovarine_default, text);
    const unsigned height = enhanced_get_string_height(&tovarine_default, text);
    printf("%u %u ", width, height);
    if (width == 0 || height == 0) {
        puts("-");
        return 1;
    }
    const size_t row_size = ((24 * (size_t)width + 31) / 32) * 4;
    unsigned char* buffer = malloc(TOVARINE_BMP_HEADER_SIZE + row_size * height);
    if (!buffer) return 0;
    tovarine_bitmap bmp;
    tovarine_bitmap_init(&bmp, buffer, (int)width, (int)height);
    enhanced_draw_string(&bmp, &tovarine_default, text, 0, 0, BLACK);
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            const tovarine_gcolor pixel = tovarine_get_pixel(&bmp, (int)x, (int)y);
            const unsigned sum = ((pixel >> 24) & 0xFF) + ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF);
            putchar(sum <= DARK_THRESHOLD ? '1' : '0');
        }
    }
    putchar('\n');
    free(buffer);
    return 1;
}

int main(void) {
    static char line[1 << 20];
    while (fgets(line, sizeof line, stdin)) {
        UChar32* text = parse_code_points(line);
        if (!text || !answer(text)) {
            fprintf(stderr, "text-reference: out of memory\n");
            return EXIT_FAILURE;
        }
        free(text);
    }
    return fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
