/*
 * Draws shapes and text into a 240 x 64 bitmap, the size of a pad's display,
 * and writes it as a BMP file.
 *
 *     graphics-draw [out.bmp]
 */
#include <stdio.h>
#include <stdlib.h>

#include "tovarine/fonts.h"
#include "tovarine/graphics.h"

#define WIDTH 240
#define HEIGHT 64
#define BLACK 0x000000FFu
#define GREY 0x00000080u /* black at half alpha */

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "graphics-draw.bmp";
    /* The BMP image lives in our buffer; 54 header bytes plus padded rows. */
    static unsigned char buffer[TOVARINE_BMP_HEADER_SIZE + HEIGHT * (((24 * WIDTH + 31) / 32) * 4)];
    tovarine_bitmap bmp;
    tovarine_bitmap_init(&bmp, buffer, WIDTH, HEIGHT);

    tovarine_draw_thick_rectangle(&bmp, 0, 0, WIDTH - 1, HEIGHT - 1, 2, BLACK);
    tovarine_draw_line(&bmp, 4, 60, 40, 40, BLACK);
    tovarine_draw_aa_line(&bmp, 8, 60, 44, 44, BLACK);
    tovarine_draw_thick_aa_line(&bmp, 12, 60, 48, 48, 3.0f, BLACK);
    tovarine_draw_circle(&bmp, 210, 20, 12, BLACK);
    tovarine_fill_circle(&bmp, 210, 20, 6, GREY);
    tovarine_draw_ellipse(&bmp, 180, 38, 235, 58, BLACK);
    tovarine_fill_ellipse(&bmp, 207, 48, 222, 53, GREY);

    /* "Sign here: Øre, Straße, Привет" in the default font, the device's own. */
    static const UChar32 title[] = {'S',  'i', 'g',   'n',   ' ',   'h',   'e',   'r',   'e', ':',  ' ',
                                    0xD8, 'r', 'e',   ',',   ' ',   'S',   't',   'r',   'a', 0xDF, 'e',
                                    ',',  ' ', 0x41F, 0x440, 0x438, 0x432, 0x435, 0x442, 0};
    static const UChar32 amount[] = {'T', 'o', 't', 'a', 'l', ' ', '1', '2', ',', '5', '0', ' ', 0x20AC, 0};
    enhanced_draw_string(&bmp, &tovarine_default, title, 6, 5, BLACK);
    enhanced_draw_string(&bmp, &tovarine_default, amount, 6, 17, BLACK);
    tovarine_draw_string(&bmp, &ubuntu_mono_12pt, "Mono 6x12: 0Oo1lI", 60, 30, BLACK);
    tovarine_draw_string_aligned(&bmp, &ubuntu_mono_16pt, "OK", 60, 44, 170, 62, TOVARINE_ALIGN_MIDDLE,
                                 TOVARINE_ALIGN_MIDDLE, BLACK);

    FILE* out = fopen(path, "wb");
    if (!out || fwrite(bmp.bitmap, 1, (size_t)bmp.totalSize, out) != (size_t)bmp.totalSize || fclose(out) != 0) {
        perror(path);
        return EXIT_FAILURE;
    }
    printf("wrote %s (%d x %d, %d bytes)\n", path, bmp.width, bmp.height, bmp.totalSize);
    return EXIT_SUCCESS;
}
