/* Starts the library and lists the attached pads. */
#include <stdio.h>
#include <tovarine/ostrevane.h>

int main(void) {
    tovarine_init();
    tovarine_device* list = NULL;
    tovarine_list_devices(&list);
    printf("%u pad(s) found\n", tovarine_count_device_list(list));
    /* Walks with its own pointer so that list still holds the head for the free below; a null list
       prints no lines. */
    for (tovarine_device* d = list; d; d = d->next)
        printf("path: %s  vendor: 0x%04x  product: 0x%04x  manufacturer: %s  model: %s\n", d->path, d->vendor_id,
               d->product_id, d->manufacturer, d->product);
    /* Must follow the loop, which reads next from each node. */
    tovarine_free_device_list(list);
    tovarine_destroy();
    return 0;
}
