#include <QtTest>
class TestDevBackend : public QObject
{
    Q_OBJECT private slots : void placeholder() {}
};
QTEST_GUILESS_MAIN(TestDevBackend)
#include "tst_dev_backend.moc"
