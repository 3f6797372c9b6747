#pragma once

#include <QByteArray>
#include <QString>

// A PNG image of the QR code of text; empty when the text does not fit a QR code.
QByteArray qrPng(const QString &text);
// The same image as a data URI.
QString qrDataUri(const QString &text);
