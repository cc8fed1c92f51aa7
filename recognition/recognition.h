// Dialog recognition in one include.
#pragma once

#include "recognition/colors.h"
#include "recognition/errors.h"
#include "recognition/features.h"
#include "recognition/finders.h"
#include "recognition/owner_store.h"
#include "recognition/readback.h"
#include "recognition/sale_dialog.h"
#include "recognition/sample.h"
#include "recognition/shop_dialog.h"
#include "recognition/tables.h"
