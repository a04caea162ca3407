// Gives two event numbers names, one as a typed constant and one as a macro.
constexpr int kEventTransReply = 1010;
#define EVENT_ROLLOVER_SPOT_CHANGED 1005
