// The roles the terminal's transaction forms give their fields (HOST_TRANS_FIELD::roleFlags): which value
// of an order a field takes. The client code field carries the order's comment where a form has no
// client, so two names share its role.
#pragma once

inline constexpr int kRoleSec = 0x1;
inline constexpr int kRoleRefund = 0x40;
inline constexpr int kRoleClass = 0x800;
inline constexpr int kRoleAccount = 0x1000;
inline constexpr int kRoleOrderNumber = 0x4000;
inline constexpr int kRolePrice = 0x10000;
inline constexpr int kRoleQty = 0x20000;
inline constexpr int kRoleSide = 0x40000;
inline constexpr int kRoleClient = 0x400000;
inline constexpr int kRoleComment = 0x400000;
inline constexpr int kRoleType = 0x800000;
inline constexpr int kRolePartner = 0x1000000;
inline constexpr int kRoleRepoRate = 0x4000000;
inline constexpr int kRoleValue = 0x8000000;
inline constexpr int kRoleSettleCode = 0x10000000;

// The form of SMS notices: its flag, and the ids of its fields of the user id and of the text.
inline constexpr int kSmsFormFlag = 0x200;
inline constexpr int kSmsUidField = 33;
inline constexpr int kSmsTextField = 34;
