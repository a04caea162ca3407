// Subscribes the given callback to event 1017, with self as subscriber.
void Listen(void* self, EventCallback record) { SubscribeEvent(1017, self, record); }
