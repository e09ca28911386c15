// "Search Product" with check boxes: the full product search whose Ok hands
// back every ticked product, in list order, in G.strSelPrdIds ("12,7,30").
#pragma once

#include "masters/frmSrchPrdAll.h"

class frmSrchMultiPrd : public frmSrchPrdAll {
    Q_OBJECT
public:
    explicit frmSrchMultiPrd(QWidget* parent = nullptr);
};
